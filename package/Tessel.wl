(* package/Tessel.wl -- the Wolfram Language side of Tessel: read by the kernel before SAS is
   started, it tells the link program that it was read, and turns what tslExport is given into
   the plain lists the link program reads. *)
BeginPackage["Tessel`"]

checkIfTesselWLIsLoaded::usage = "checkIfTesselWLIsLoaded[] gives the marker that tells the Tessel link program that this package was read."

TSLReduceXDataset::usage = "TSLReduceXDataset[{m, data}] gives {m, observations}: the metadata rules that tslExport reads (Variables with Type as a string) and the data (a Dataset, an Association of rows or a list of rows, each row an Association or a list) as a list of observations, each a list of values."

Begin["`Private`"]

(* The loaded marker: the link program compares the answer with the same constant. *)
checkIfTesselWLIsLoaded[] := 718271828

(* The link program evaluates this while an export waits for it, so it prints nothing and issues
   no message: an expression that does not fit is given back as it is, and the export reports it. *)
TSLReduceXDataset[{m_List, data_}] := {metadata[m], observations[data]}
TSLReduceXDataset[xds_] := xds

(* The table attributes and the variable properties the export takes, upper-cased; an import's
   answer carries more (FormatWidth), which are left out. *)
tableKeys = {"NOBS", "NVARS", "PATH", "LIBDOTMEMBER", "LABEL", "ENCRYPTED", "PROTECTED", "VARIABLES"}
variableKeys = {"NAME", "TYPE", "WIDTH", "LABEL", "FMT", "INFMT"}

keyText[k_String] := k
keyText[k_Symbol] := SymbolName[k]
keyText[_] := ""

takenQ[keys_List, k_ -> _] := MemberQ[keys, ToUpperCase[keyText[k]]]
takenQ[_, _] := False

metadata[m_List] := tableRule /@ Select[m, takenQ[tableKeys, #] &]

tableRule[k_ -> v_List] := If[ToUpperCase[keyText[k]] === "VARIABLES", keyText[k] -> variable /@ v, keyText[k] -> v]
tableRule[k_ -> v_] := keyText[k] -> v

variable[d_List] := variableRule /@ Select[d, takenQ[variableKeys, #] &]
variable[d_] := d

(* An import gives the type as the symbol Numeric or Character; the export reads a string. *)
variableRule[k_ -> t_Symbol] := If[ToUpperCase[keyText[k]] === "TYPE", keyText[k] -> SymbolName[t], keyText[k] -> t]
variableRule[k_ -> v_] := keyText[k] -> v

(* The rows as lists of values, in one step over the whole data: a Dataset's own data, an
   Association's values (a numbered Dataset: row number -> row), and the values of rows that are
   Associations. *)
observations[ds_Dataset] := rows[Normal[ds]]
observations[a_Association] := rows[Values[a]]
observations[l_List] := rows[l]
observations[x_] := x

rows[a_Association] := rows[Values[a]]
rows[{}] := {}
rows[l_List] := If[Head[First[l]] === Association, Values[l], l]
rows[x_] := x

End[]

EndPackage[]
