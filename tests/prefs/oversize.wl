(* Oversized input: refusals quote at most the first 64 characters of a keyword or a list element,
   keywords upper-cased like every other keyword in a message; an expression over the link's
   record limit is refused before any of it is sent, with a message saying the link stays open,
   and the next calls work. The kernel's limit is lowered to 256 MiB, which a 300 MB call passes
   (its own figure is the machine's memory). *)
KernelTest`SetLinkRecordLimit[268435456]; link = Install["tessel"];
tslPreferences[StringRepeat["k", 10000000] -> 1]
tslPreferences["Ab" <> StringRepeat["c", 126] -> 1]
tslPreferences[StringRepeat["k", 127] -> 1]
tslPreferences[StringRepeat["k", 64] -> 1]
tslPreferences[ApplyFormatToType -> {StringRepeat["a", 60000000]}]
tslPreferences[SASResults -> {"SASOutputX"}]
s = StringRepeat["x", 60000000];
tslPreferences[ApplyFormatToType -> {s, s, s, s, s}]
tslPreferences[ShowSplash -> False]
LinkWrite[link, {s, s, s, s, s}]
tslPreferences[ShowSplash -> True]
KernelTest`ProcessRunningQ[link]
Uninstall[link];
