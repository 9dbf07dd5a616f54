(* needs: realdata *)
(* A data set with a READ password, made from a real data set by a submitted DATA step
   (data docs.secret(read=...)) and given another by PROC DATASETS MODIFY, imported through
   tslImport: without a password SAS refuses it; with Protected -> True the Get Import Pwd dialog
   asks for one before anything reaches SAS: the right one imports (the table says Protected), a
   wrong one fails with the SAS log's message, a cancel answers {}. The File Open and Choose
   LibMember dialogs take the password too (File Open with a real file, which has none).
   Afterwards no file of the program's folder in Documents (logs, listings, programs, the temp
   folder), of the installation folder or of the SAS library holds any of the passwords' texts,
   in any case. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
KernelTest`DialogAnswers[{"111 read=Sesame42", "111 read=wrong1", "cancel", "104 path=C:\\tsldocs\\hadley.sas7bdat read=Sesame42", "106 member=SECRET read=Sesame42", "104 path=C:\\tsldocs\\hadley.sas7bdat read=Sesame42"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
CopyFile[FileNameJoin[{KernelTest`RealData, "sas7bdat", "haven", "hadley.sas7bdat"}], "C:\\tsldocs\\hadley.sas7bdat"]
tslSubmit[Code -> "libname docs \"C:\\tsldocs\";\ndata docs.secret(read=Opensez label='Survey'); set docs.hadley(keep=id gender q1); run;\ndata docs.copy; set docs.secret(read=Opensez); run;\nproc datasets library=docs nolist; modify secret(read=Sesame42 alter=Opensez); run; quit;", SASResults -> {"SASLog"}]
tslImport[LibDotMember -> "docs.secret", MMDataset -> False]
tslImport[LibDotMember -> "docs.secret", Protected -> True, MMDataset -> False]
tslImport[LibDotMember -> "docs.secret", Protected -> True, MMDataset -> False]
tslImport[LibDotMember -> "docs.secret", Protected -> True]
KernelTest`SASRecord[]
tslImport[MMDataset -> False, MaxRows -> 1]
tslImport[Libname -> "docs", MMDataset -> False]
(* with neither Path nor LibDotMember, Protected -> True leaves the password to the File Open dialog *)
SameQ[tslImport[Protected -> True, MMDataset -> False], tslImport[Path -> "C:\\tsldocs\\hadley.sas7bdat", MMDataset -> False]]
tslDataSetExistsQ[LibDotMember -> "docs.secret"]
KernelTest`SASRecord[]
(* the password is in no file left behind *)
KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "sesame42"]
KernelTest`FilesContaining["C:\\tsldocs", "sesame42"]
KernelTest`FilesContaining[KernelTest`InstallDirectory, "sesame42"]
KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "wrong1"]
KernelTest`FilesContaining[FileNameJoin[{$UserDocumentsDirectory, "Tessel"}], "opensez"]
(* what was searched there: the logs and listings, the programs, the data exchange file *)
temp = FileNameJoin[{$UserDocumentsDirectory, "Tessel", "temp"}];
{FileNames["tessel.*", temp], Length[FileNames["tsl?pg*.sas", temp]], Length[FileNames["tessel_data_*.blob", temp]]}
tslExitSAS[];
Uninstall[link];
