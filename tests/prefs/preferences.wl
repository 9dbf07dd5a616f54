(* tslPreferences as a notebook user meets it: the table on a fresh registry, changes that last and
   the registry values behind them, every rule of a call checked (more rules than keywords, an
   unknown one after good ones, the last of a repeated keyword winning), the import's and the
   submit's defaults stored and shown, Options[tslPreferences] passed back, LaunchOnInstall without
   a stored path, and the options it refuses. *)
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
link = Install["tessel"];
tslPreferences[]
tslPreferences[ShowSplash -> False]
KernelTest`RegistryValue[key, "ShowSplash"]
tslPreferences[]
tslPreferences[ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, ShowStatusWindow -> True]
KernelTest`RegistryValue[key, "ShowStatusWindow"]
tslPreferences[ShowSplash -> True, ShowSplash -> True, ShowSplash -> True, ShowSplash -> True, ShowSplash -> True, Bogus -> 1]
tslPreferences[Bogus -> 1]
KernelTest`RegistryValue[key, "ShowSplash"]
tslPreferences[ShowSplash -> True, ShowSplash -> False]
KernelTest`RegistryValue[key, "ShowSplash"]
tslPreferences[ApplyFormatToType -> {"None"}, ApplyFormatToType -> {"Character"}]
{KernelTest`RegistryValue[key, "ApplySASDateTimeFormat"], KernelTest`RegistryValue[key, "ApplySASCharFormat"], KernelTest`RegistryValue[key, "ApplySASNonDTNumFormat"]}
tslPreferences[MMDataset -> False, NumberRows -> False, MaxRows -> 25, SASResults -> {"SASLog"}]
{KernelTest`RegistryValue[key, "ImportAsMMDataset"], KernelTest`RegistryValue[key, "NumberRowsInMMDataset"], KernelTest`RegistryValue[key, "MaxRowsDisplayedInMMDataset"], KernelTest`RegistryValue[key, "ShowSASOutput"], KernelTest`RegistryValue[key, "ShowSASLog"]}
tslPreferences[]
Options[tslPreferences]
tslPreferences[LaunchOnInstall -> False, ShowSplash -> True, ShowStatusWindow -> False, ApplyFormatToType -> {"All"}, MMDataset -> True, NumberRows -> True, MaxRows -> 0, SASResults -> {"All"}]
tslPreferences[]
tslPreferences[LaunchOnInstall -> True]
tslPreferences[LaunchOnInstall -> True, ShowStatusWindow -> True]
{KernelTest`RegistryValue[key, "StartSASOnInstall"], KernelTest`RegistryValue[key, "ShowStatusWindow"]}
KernelTest`SetRegistryValue[key, "PathToSASExe", "C:\\SAS\\sas.exe", "NoTerminator" -> True];
tslPreferences[LaunchOnInstall -> True]
KernelTest`RegistryValue[key, "StartSASOnInstall"]
tslPreferences[ShowSplash -> "True"]
tslPreferences[MaxRows -> "5"]
Uninstall[link];
