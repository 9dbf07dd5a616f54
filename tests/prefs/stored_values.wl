(* Values stored by hand, read at the next start-up: a value of the wrong registry type reads as
   absent (the table shows its default, a path stored as a number is no path), numbers read as
   the signed or unsigned numbers they are, and what tslPreferences writes reads back the same. *)
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
KernelTest`SetRegistryValue[key, "MaxRowsDisplayedInMMDataset", "5"];
KernelTest`SetRegistryValue[key, "ShowSplash", "0"];
KernelTest`SetRegistryValue[key, "ShowStatusWindow", "1"];
KernelTest`SetRegistryValue[key, "ApplySASCharFormat", "abc"];
KernelTest`SetRegistryValue[key, "StartSASOnInstall", "1"];
KernelTest`SetRegistryValue[key, "PathToSASExe", 5];
link = Install["tessel"]; tslPreferences[]
tslPreferences[LaunchOnInstall -> True]
Uninstall[link];
KernelTest`SetRegistryValue[key, "MaxRowsDisplayedInMMDataset", "abc"];
link = Install["tessel"]; tslPreferences[]
Uninstall[link];
KernelTest`SetRegistryValue[key, "MaxRowsDisplayedInMMDataset", 4294967295];
KernelTest`SetRegistryValue[key, "ShowSplash", 2];
KernelTest`SetRegistryValue[key, "ShowStatusWindow", 1];
KernelTest`SetRegistryValue[key, "ApplySASCharFormat", 0];
KernelTest`SetRegistryValue[key, "StartSASOnInstall", 1];
KernelTest`SetRegistryValue[key, "PathToSASExe", "~", "NoTerminator" -> True];
link = Install["tessel"]; tslPreferences[]
tslPreferences[MaxRows -> -7]
KernelTest`RegistryValue[key, "MaxRowsDisplayedInMMDataset"]
Uninstall[link];
KernelTest`SetRegistryValue[key, "PathToSASExe", "C:\\SAS\\sas.exe"];
link = Install["tessel"]; tslPreferences[]
tslPreferences[LaunchOnInstall -> True]
Uninstall[link];
