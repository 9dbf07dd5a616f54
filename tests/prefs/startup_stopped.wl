(* Start-ups that stop early: a component missing, the program renamed, a file named Tessel where
   the working folder belongs. The preferences are read before any of those steps, so the table
   shows what the registry holds, and a change is written and shown as usual. *)
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
KernelTest`SetRegistryValue[key, "ShowSplash", 0];
KernelTest`SetRegistryValue[key, "ShowStatusWindow", 1];
KernelTest`SetRegistryValue[key, "ImportAsMMDataset", 0];
KernelTest`SetRegistryValue[key, "MaxRowsDisplayedInMMDataset", 12];
KernelTest`SetRegistryValue[key, "ShowSASLog", 0];
dir = KernelTest`MakeInstallation["Omit" -> {"Tessel.wl"}];
link = Install[FileNameJoin[{dir, "tessel.exe"}]]; tslPreferences[]
tslPreferences[ShowSplash -> True]
KernelTest`RegistryValue[key, "ShowSplash"]
tslPreferences[]
Uninstall[link];
KernelTest`SetRegistryValue[key, "ShowSplash", 0];
dir = KernelTest`MakeInstallation["Rename" -> {"tessel.exe" -> "tessel2.exe"}];
link = Install[FileNameJoin[{dir, "tessel2.exe"}]]; tslPreferences[]
Uninstall[link];
KernelTest`SetDocumentsFolder["C:\\users\\Public\\StoppedDocs"];
Export["C:\\users\\Public\\StoppedDocs\\Tessel", "not a folder", "Text"];
link = Install["tessel"]; tslPreferences[]
tslPreferences[MaxRows -> 3]
tslPreferences[]
Uninstall[link];
