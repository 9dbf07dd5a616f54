(* A data set exported with read, write and alter passwords (Protected, the three-password dialog)
   and one exported encrypted (Encrypted, the read-password dialog), then kept from everyone who
   lacks them: tslImport without or with a wrong read password, tslExport to the same member
   without or with a wrong alter password, and PROC PRINT without READ= are refused, the SAS log
   saying why, and a refused replace leaves the data set's bytes as they were. With the passwords
   each works: the import (its table information shows the protection and the encryption), the
   replace with the alter password in the member's options clause, the print with READ=. After
   every step no password is in any file of the Documents folder (exchange files, programs, logs,
   listings, the data sets' side files); the run's wrapper then looks through the whole prefix,
   the registry, the processes' command lines and this transcript. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`SetRegistryValue["HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options", "VerboseDebugMode", 1];
KernelTest`DialogAnswers[{"112 read=Rdpw71 write=Wrpw72 alter=Alpw73", "113 read=Enpw74 encrypted=1", "111 read=Enpw74"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "libname docs 'C:\\tsldocs';", SASResults -> {"None"}]
secrets = {"Rdpw71", "Wrpw72", "Alpw73", "Enpw74", "Wrongpw9"};
leaks[] := Map[Function[{s}, KernelTest`FilesContaining["C:\\tsldocs", s]], secrets]
v = {{"Name" -> "x", "Type" -> "Numeric"}, {"Name" -> "s", "Type" -> "Character", "Width" -> 4}};
rows = {{1, "a"}, {2, "b"}};
(* Protected: read, write and alter passwords from the dialog; Encrypted: a read password *)
tslExport[{{"LibDotMember" -> "docs.prot", "Protected" -> True, "Variables" -> v}, rows}]
tslExport[{{"Path" -> "C:\\tsldocs\\enc.sas7bdat", "Encrypted" -> True, "Variables" -> v}, rows}]
FileNames["*", "C:\\tsldocs"]
leaks[]
(* the import: no read password, a wrong one, then the right one *)
tslImport[LibDotMember -> "docs.prot", MMDataset -> False]
StringContainsQ[TSLLastLog[], "ERROR: Invalid or missing READ password on member DOCS.PROT.DATA."]
tslImport[LibDotMember -> "docs.prot(read=Wrongpw9)", MMDataset -> False]
tslImport[Path -> "C:\\tsldocs\\enc.sas7bdat", MMDataset -> False]
StringContainsQ[TSLLastLog[], "ERROR: Invalid or missing READ password on member TESSEL.ENC.DATA."]
p = tslImport[LibDotMember -> "docs.prot(read=Rdpw71)", MMDataset -> False];
{Lookup[First[p], "Protected"], Lookup[First[p], "Encrypted"], Part[p, 2]}
e = tslImport[Path -> "C:\\tsldocs\\enc.sas7bdat", Protected -> True, MMDataset -> False];
{Lookup[First[e], "Protected"], Lookup[First[e], "Encrypted"], Part[e, 2]}
leaks[]
(* the print: refused without READ=, listed with it *)
tslSubmit[Code -> "proc print data=docs.enc; run;", SASResults -> {"None"}]
StringContainsQ[TSLLastLog[], "ERROR: Invalid or missing READ password on member DOCS.ENC.DATA."]
tslResetSAS[]
tslSubmit[Code -> "proc print data=docs.prot(read=Rdpw71); run;", SASResults -> {"None"}]
{StringContainsQ[TSLLastLog[], "NOTE: There were 2 observations read from the data set DOCS.PROT."], StringContainsQ[TSLLastListing[], "Obs    x     s"]}
leaks[]
(* the replace: refused without the alter password and with a wrong one, the bytes unchanged *)
before = ReadString["C:\\tsldocs\\prot.sas7bdat"];
tslExport[{{"LibDotMember" -> "docs.prot", "Variables" -> v}, {{9, "z"}}}]
tslExport[{{"LibDotMember" -> "docs.prot(alter=Wrongpw9)", "Variables" -> v}, {{9, "z"}}}]
StringContainsQ[TSLLastLog[], "ERROR: Invalid or missing ALTER password on member DOCS.PROT.DATA."]
SameQ[ReadString["C:\\tsldocs\\prot.sas7bdat"], before]
leaks[]
(* with the alter password in the options clause the member is made again, with that password only *)
tslExport[{{"LibDotMember" -> "docs.prot(alter=Alpw73)", "Variables" -> v}, {{9, "z"}}}]
leaks[]
r = tslImport[LibDotMember -> "docs.prot", MMDataset -> False];
{Lookup[First[r], "Protected"], Part[r, 2]}
tslExport[{{"LibDotMember" -> "docs.prot", "Variables" -> v}, rows}]
leaks[]
tslExitSAS[];
Uninstall[link];
