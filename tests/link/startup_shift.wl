(* The automatic SAS start with StartSASOnInstall on: in verbose debug mode a stored path of "~"
   stops it with a Debug alert; Shift held down while the kernel installs the program skips the
   start before the path is read, so no alert comes. A call right after Install is answered only
   once the start-up has ended, so its alerts come before the answer. *)
key = "HKCU\\Software\\Brindlemoor\\tessel\\3.0\\Options";
KernelTest`SetRegistryValue[key, "StartSASOnInstall", 1];
KernelTest`SetRegistryValue[key, "VerboseDebugMode", 1];
KernelTest`SetRegistryValue[key, "PathToSASExe", "~", "NoTerminator" -> True];
link = Install["tessel"]; tslPreferences[ShowSplash -> True]
Uninstall[link];
KernelTest`HoldShift[True]
link = Install["tessel"]; tslPreferences[ShowSplash -> True]
KernelTest`HoldShift[False]
Uninstall[link];
