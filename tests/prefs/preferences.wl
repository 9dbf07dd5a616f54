(* tslPreferences as a notebook user meets it: the table on a fresh registry, a change that lasts,
   the registry value behind it, options it refuses, and values stored by hand. *)
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
link = Install["tessel"];
tslPreferences[]
tslPreferences[ShowSplash -> False]
KernelTest`RegistryValue[key, "ShowSplash"]
tslPreferences[]
tslPreferences[ApplyFormatToType -> {"None"}]
tslPreferences[MMDataset -> False]
tslPreferences[ShowSplash -> "True"]
Uninstall[link];
KernelTest`SetRegistryValue[key, "ShowSplash", 2];
KernelTest`SetRegistryValue[key, "StartSASOnInstall", 1];
KernelTest`SetRegistryValue[key, "PathToSASExe", "~", "NoTerminator" -> True];
link = Install["tessel"]; tslPreferences[]
Uninstall[link];
