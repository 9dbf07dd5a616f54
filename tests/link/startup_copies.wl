(* Two running copies: a Warning, and the first copy's folder is used. A copy not named tessel.exe
   finds no running copy, says so and shuts down; its calls are still answered. *)
first = Install["tessel"];
second = Install["tessel"]; tslSubmit[]
Uninstall[second];
Uninstall[first];
dir = KernelTest`MakeInstallation["Rename" -> {"tessel.exe" -> "tessel2.exe"}];
link = Install[FileNameJoin[{dir, "tessel2.exe"}]]; tslPreferences[ShowSplash -> False]
tslSubmit[]
Uninstall[link];
