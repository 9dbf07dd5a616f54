(* tslSubmit and tslReportLastRun against the SAS stand-in: the report before any run fails for
   want of the print-to files; the first submit defines the error-check macro and resets SAS
   (tasks 109, 108, then 100); {"None"} answers $Completed; both Code and Path, a Path to no file,
   and options the parser refuses are answered without a task; a .sas file runs; the escapes of
   Code reach SAS as a line feed and a blank; {"SASLog"} shows the log item only; "ERRORS" in the
   log counts as "ERROR"; the listing is empty here, a backslash in the log shows as a slash;
   sizes given are used; the report after a {"None"} submit shows both items; a typo gives SYSCC 8
   and the failed run's column, or $ErrorDetected with nothing to show; a program in WINDOWS-1252
   bytes (A, O, U with diaeresis, "cafe" with an acute e) shows those characters in the log. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
link = Install["tessel"]
tslReportLastRun[]
tslSubmit[Code -> "%put hello;"]
tslStartSAS[Path -> KernelTest`SASExe];
KernelTest`SASRecord[];
tslSubmit[Code -> "%put hello;", SASResults -> {"None"}]
KernelTest`SASRecord[]
tslReportLastRun[]
tslSubmit[Code -> "%put x;", Path -> "C:\\tsldocs\\prog.sas"]
tslSubmit[Path -> "C:\\tsldocs\\prog.sas"]
tslSubmit[Code -> "%put x;", SASResults -> {"Bogus"}]
tslSubmit[Code -> "%put x;", SASLogSize -> {1}]
KernelTest`SASRecord[]
Export["C:\\tsldocs\\prog.sas", "%put from a file;\r\n%put second line;\r\n", "Text"];
tslSubmit[Path -> "C:\\tsldocs\\prog.sas", SASResults -> {"SASLog"}]
tslSubmit[Code -> "%put one;\\012%put two\\011three;", SASResults -> {"SASLog"}]
tslSubmit[Code -> "%put ERRORS;", SASResults -> {"SASLog"}]
tslSubmit[Code -> "%put ERRORS;", SASResults -> {"None"}]
tslSubmit[Code -> "%put error is not upper case;", SASResults -> {"None"}]
tslSubmit[Code -> "%put C:\\temp\\x.sas and a~tilde;"]
tslSubmit[Code -> "%put sized;", SASOutputSize -> {300, 50}, SASLogSize -> {800, 400}]
tslSubmit[Code -> "%put quiet;", SASResults -> {"None"}]
tslReportLastRun[]
KernelTest`SASRecord[]
tslSubmit[Code -> "proc prnt; run;"]
tslSubmit[Code -> "proc prnt; run;", SASResults -> {"None"}]
tslResetSAS[]
tslSubmit[Code -> "%put clean again;", SASResults -> {"None"}]
tslSubmit[Code -> "%put s = '" <> FromCharacterCode[{196, 214, 220, 32, 99, 97, 102, 233}] <> "';", SASResults -> {"SASLog"}]
tslExitSAS[];
tslSubmit[Code -> "%put x;"]
Uninstall[link];
