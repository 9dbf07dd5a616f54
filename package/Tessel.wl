(* package/Tessel.wl -- the Wolfram Language side of Tessel: read by the kernel before SAS is
   started, it tells the link program that it was read. *)
BeginPackage["Tessel`"]

checkIfTesselWLIsLoaded::usage = "checkIfTesselWLIsLoaded[] gives the marker that tells the Tessel link program that this package was read."

Begin["`Private`"]

(* The loaded marker: the link program compares the answer with the same constant. *)
checkIfTesselWLIsLoaded[] := 718271828

End[]

EndPackage[]
