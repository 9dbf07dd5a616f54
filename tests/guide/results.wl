(* tests/guide/results.wl -- the package's results as data: the last run's log and listing, SAS's
   return codes, an import's table information and the preferences, before and after SAS runs. *)
Needs["Tessel`"]
KernelTest`SetRegistryValue["HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options", "MaxRowsDisplayedInMMDataset", 25]
link = Install["tessel"];
TSLLastLog[]
TSLLastListing[]
TSLSessionStatus[]
tslStartSAS[Path -> KernelTest`SASExe]
tslSubmit[Code -> "data a; x=1; y=\"b\"; output; x=2; y=\"cc\"; output; run; proc print; run;", SASResults -> {"None"}]
Part[StringSplit[TSLLastListing[], "\r\n"], -1]
StringContainsQ[TSLLastLog[], "The data set WORK.A has 2 observations and 2 variables."]
TSLSessionStatus[]
(* the status program's own run replaced the last log *)
StringContainsQ[TSLLastLog[], "WORK.A has 2 observations"]
tslSubmit[Code -> "data b; set nosuch; run;", SASResults -> {"None"}]
TSLSessionStatus[]
tslResetSAS[]
TSLSessionStatus[]
info = TSLTableInformation[tslImport[LibDotMember -> "work.a", MMDataset -> False]]
Lookup[Part[Lookup[info, "Variables"], 2], "Width"]
TSLTableInformation[tslImport[LibDotMember -> "work.a"]] === info
TSLTableInformation[{}]
tslPreferences[ShowSplash -> False]
prefs = TSLPreferencesAssociation[];
Length[prefs]
Lookup[prefs, "When start SAS: Show Splash"]
Lookup[prefs, "When import data: Maximum Number of Rows Displayed in Mathematica Dataset"]
StringQ[Lookup[prefs, "Path to SAS"]]
tslExitSAS[]
TSLSessionStatus[]
Uninstall[link]
