(* A component missing from the installation: an alert says so, the program shuts down, and its
   calls are still answered. Tessel.wl and tesselGUI.exe are reported in-process; the catalog and
   calyx.dll through the dialog program's alert. *)
KernelTest`DialogAnswers[{"118", "118"}];
dir = KernelTest`MakeInstallation["Omit" -> {"Tessel.wl"}];
link = Install[FileNameJoin[{dir, "tessel.exe"}]]; tslSubmit[]
Uninstall[link];
dir = KernelTest`MakeInstallation["Omit" -> {"tesselGUI.exe"}];
link = Install[FileNameJoin[{dir, "tessel.exe"}]]; tslSubmit[]
Uninstall[link];
dir = KernelTest`MakeInstallation["Omit" -> {"tessel.sas7bcat"}];
link = Install[FileNameJoin[{dir, "tessel.exe"}]]; tslSubmit[]
Uninstall[link];
dir = KernelTest`MakeInstallation["Omit" -> {"calyx.dll"}];
link = Install[FileNameJoin[{dir, "tessel.exe"}]]; tslSubmit[]
Uninstall[link];
