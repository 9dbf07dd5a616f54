(* A link name far longer than the icon window's title can hold. *)
link = Install["tessel", KernelTest`LinkNameSuffix -> "," <> StringRepeat["x", 600]];
StringLength[KernelTest`IconTitle[link]]
StringTake[KernelTest`IconTitle[link], 7]
tslSubmit[]
Uninstall[link];
