(* tests/kernel/system.wl -- strings, files and folders, registry values, copies of the
   installation, the installation items printed one per line. *)
StringLength["abc"]
{StringQ["x"], StringQ[x], StringQ[1]}
"a" <> "b" <> "c"
StringJoin["a", {"b", "c"}, "d"]
StringJoin[]
"a" <> 1
{StringTake["abcdef", 2], StringTake["abcdef", -2], StringTake["abcdef", {2, 4}], StringTake["abcdef", {3}], StringTake["abcdef", 0], StringTake["abcdef", {7, 6}]}
StringTake["abc", 4]
StringTake["abc", {0, 1}]
suffix = "," <> StringRepeat["0123456789", 30];
StringLength[suffix]
StringTake[suffix, 12]
StringRepeat["x", 0]
FileNameJoin[{"C:\\a", "b\\", "\\c", "", "d.txt"}]
(* The Documents folder, at a path with an ampersand and blanks *)
KernelTest`SetDocumentsFolder["C:\\users\\Public\\Docs & Co\\my files\\"]
docs = $UserDocumentsDirectory
DirectoryQ[docs]
$UserDocumentsDirectory = "x"
f = FileNameJoin[{docs, "note & text.txt"}];
SameQ[Export[f, "line one\nline \"two\"", "Text"], f]
{FileExistsQ[f], DirectoryQ[f], FileExistsQ[docs], FileExistsQ[FileNameJoin[{docs, "none"}]]}
Export[FileNameJoin[{docs, "b.txt"}], {1, "x"}, "Text"];
Export[FileNameJoin[{docs, "no such folder", "c.txt"}], "x", "Text"]
FileNames["*", docs]
FileNames["*.txt", docs]
FileNames["*", FileNameJoin[{docs, "no such folder"}]]
(* Whole files read back byte for byte, copied, and searched for a text *)
ReadString[FileNameJoin[{docs, "b.txt"}]]
bytes = "a" <> FromCharacterCode[{0, 255, 13, 10}] <> "Z";
Export[FileNameJoin[{docs, "bin.dat"}], bytes, "Text"];
{SameQ[ReadString[FileNameJoin[{docs, "bin.dat"}]], bytes], StringLength[ReadString[FileNameJoin[{docs, "bin.dat"}]]]}
ReadString[FileNameJoin[{docs, "none"}]]
CopyFile[FileNameJoin[{docs, "bin.dat"}], FileNameJoin[{docs, "copy.dat"}]]
SameQ[ReadString[FileNameJoin[{docs, "copy.dat"}]], bytes]
CopyFile[FileNameJoin[{docs, "note & text.txt"}], FileNameJoin[{docs, "copy.dat"}]]
CopyFile[FileNameJoin[{docs, "none"}], FileNameJoin[{docs, "copy2.dat"}]]
KernelTest`FilesContaining[docs, "LINE \"TWO"]
KernelTest`FilesContaining[docs, FromCharacterCode[{255, 13, 10}] <> "z"]
KernelTest`FilesContaining[docs, "nowhere"]
KernelTest`FilesContaining[docs, ""]
KernelTest`FilesContaining[FileNameJoin[{docs, "no such folder"}], "x"]
DeleteFile[{FileNameJoin[{docs, "bin.dat"}], FileNameJoin[{docs, "copy.dat"}]}]
{KernelTest`RealData, DirectoryQ[KernelTest`InstallDirectory], FileExistsQ[FileNameJoin[{KernelTest`InstallDirectory, "kernel_testprog.exe"}]]}
DeleteFile[{f, FileNameJoin[{docs, "b.txt"}]}]
DeleteFile[f]
FileNames["*", docs]
(* Registry values *)
key = "HKCU\\Software\\Tessel Kernel Test";
KernelTest`SetRegistryValue[key, "Count", 42]
KernelTest`SetRegistryValue[key, "Largest", 4294967295]
KernelTest`SetRegistryValue[key, "Text", "with \"quotes\""]
KernelTest`SetRegistryValue[key, "Bare", "no zero", "NoTerminator" -> True]
KernelTest`SetRegistryValue[key, "Empty", ""]
{KernelTest`RegistryValue[key, "Count"], KernelTest`RegistryValue[key, "Largest"], KernelTest`RegistryValue[key, "Text"], KernelTest`RegistryValue[key, "Bare"], KernelTest`RegistryValue[key, "Empty"]}
{KernelTest`RegistryValue[key, "None"], KernelTest`RegistryValue["HKCU\\Software\\No Such Key", "Count"]}
{KernelTest`DeleteRegistryValue[key, "Count"], KernelTest`DeleteRegistryValue[key, "Count"], KernelTest`RegistryValue[key, "Count"]}
KernelTest`SetRegistryValue[key, "Count", -1]
KernelTest`SetRegistryValue[key, "Count", 4294967296]
KernelTest`SetRegistryValue[key, "Count", 1, "Terminator" -> True]
KernelTest`SetRegistryValue["HKXY\\Software\\X", "Count", 1]
KernelTest`RegistryValue["HKCU", "Count"]
(* Copies of the installation *)
inst = KernelTest`MakeInstallation["Omit" -> {"kernel_noconnect.exe", "DATA\\table.txt"}, "Rename" -> {"kernel_testprog.exe" -> "kt copy.exe"}];
FileNames["*", inst]
FileNames["*", FileNameJoin[{inst, "data"}]]
FileNames["*", FileNameJoin[{KernelTest`MakeInstallation[], "data"}]]
KernelTest`FilesContaining[KernelTest`MakeInstallation[], "A FOLDER of the test"]
link = Install[FileNameJoin[{inst, "kt copy.exe"}]];
SameQ[link, LinkObject[FileNameJoin[{inst, "kt copy.exe"}], 1, 1]]
ktEcho[Label -> "copy"]
KernelTest`PrintInstallItems[link]
SameQ[Uninstall[link], FileNameJoin[{inst, "kt copy.exe"}]]
KernelTest`MakeInstallation["Omit" -> {"no such file"}]
KernelTest`MakeInstallation["Rename" -> {"notes.txt" -> "..\\notes.txt"}]
KernelTest`MakeInstallation["Keep" -> {}]
