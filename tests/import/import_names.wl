(* needs: realdata *)
(* tslImport by Path of real SAS data sets whose base names are no SAS names: each is opened as the
   member tessel.'<base name>'n. The haven file tagged-na (x = 1 to 5, then the special missing
   values .A, .H and .Z, each Missing[] here), parso's 54-cookie (54 rows, 29 columns) and test-columnar (11 rows, 8
   columns) in their own folders; a copy of tagged-na under a name holding a quote, an & and a %
   gives the same answer; a copy whose name starts with a dot is refused, as no member can have
   that name. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
root = FileNameJoin[{KernelTest`RealData, "sas7bdat"}];
tagged = tslImport[Path -> FileNameJoin[{root, "haven", "tagged-na.sas7bdat"}], MMDataset -> False];
{Length[tagged], Keys[Part[tagged, 1]], Part[tagged, 1, 2], Part[tagged, 1, 3]}
Scan[Print, Part[tagged, 2]]
cookie = tslImport[Path -> FileNameJoin[{root, "parso", "bugs", "54-cookie.sas7bdat"}], MMDataset -> False];
{Part[cookie, 1, 2], Part[cookie, 1, 3], Length[Part[cookie, 2]], Length[Part[cookie, 2, 1]], Length[Part[cookie, 2, 54]]}
columnar = tslImport[Path -> FileNameJoin[{root, "parso", "test-columnar.sas7bdat"}], MMDataset -> False];
{Part[columnar, 1, 2], Part[columnar, 1, 3], Length[Part[columnar, 2]]}
control = tslImport[Path -> FileNameJoin[{root, "pandas", "0x40controlbyte.sas7bdat"}], MMDataset -> False];
{Part[control, 1, 2], Part[control, 1, 3], Length[Part[control, 2]]}
CopyFile[FileNameJoin[{root, "haven", "tagged-na.sas7bdat"}], "C:\\tsldocs\\o'brien & co 100%.sas7bdat"]
odd = tslImport[Path -> "C:\\tsldocs\\o'brien & co 100%.sas7bdat", MMDataset -> False];
{Part[odd, 1, 1], SameQ[Part[odd, 2], Part[tagged, 2]]}
CopyFile[FileNameJoin[{root, "haven", "tagged-na.sas7bdat"}], "C:\\tsldocs\\.hidden.sas7bdat"]
tslImport[Path -> "C:\\tsldocs\\.hidden.sas7bdat"]
tslExitSAS[];
Uninstall[link]
