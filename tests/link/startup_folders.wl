(* The working folders under Documents; the temp folder is emptied at the end of the link unless
   DbgPreserveTemp was given; a Documents folder whose path holds & and blanks works the same. *)
link = Install["tessel"];
tessel = FileNameJoin[{$UserDocumentsDirectory, "Tessel"}];
(* The start-up makes the folders once the installation is sent: wait for the last one, temp. *)
KernelTest`WaitForFile[FileNameJoin[{tessel, "temp"}], 20]
{DirectoryQ[FileNameJoin[{tessel, "LogAlertStrings"}]], DirectoryQ[FileNameJoin[{tessel, "temp"}]]}
FileNames["*", FileNameJoin[{tessel, "LogAlertStrings"}]]
Export[FileNameJoin[{tessel, "temp", "scratch.txt"}], "scratch", "Text"];
FileNames["*", FileNameJoin[{tessel, "temp"}]]
Uninstall[link];
FileNames["*", FileNameJoin[{tessel, "temp"}]]
link = Install["tessel"];
KernelTest`WaitForFile[FileNameJoin[{tessel, "temp"}], 20]
tslPreferences[DbgPreserveTemp -> True]
Export[FileNameJoin[{tessel, "temp", "kept.txt"}], "kept", "Text"];
Uninstall[link];
FileNames["*", FileNameJoin[{tessel, "temp"}]]
KernelTest`SetDocumentsFolder["C:\\users\\Public\\Docs & More"];
link = Install["tessel"];
tessel = FileNameJoin[{$UserDocumentsDirectory, "Tessel"}];
KernelTest`WaitForFile[FileNameJoin[{tessel, "temp"}], 20]
Export[FileNameJoin[{tessel, "temp", "a & b.txt"}], "x", "Text"];
Export[FileNameJoin[{tessel, "beside.txt"}], "x", "Text"];
FileNames["*", FileNameJoin[{tessel, "temp"}]]
Uninstall[link];
FileNames["*", FileNameJoin[{tessel, "temp"}]]
FileNames["*", tessel]
