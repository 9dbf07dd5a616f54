(* The start-up program hands SAS its paths as they are named: a Documents folder whose name holds
   a macro reference (&mtxname), and then one with a quote, a semicolon and a macro statement
   (%put), still take the print-to log and listing of a submit, and the record shows each path as
   a single-quoted SAS literal (a quote inside doubled): the sysin line, fifth from the end, before
   the tasks 99, 109, 108 and 100. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\users\\x&mtxname\\Docs"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
r = tslSubmit[Code -> "%put hello;", SASResults -> {"SASLog"}];
Part[r, 1, 1, 1, 1, 1]
FileNames["tessel.printto.*", "C:\\users\\x&mtxname\\Docs\\Tessel\\temp"]
Part[KernelTest`SASRecord[], -5]
tslExitSAS[];
Uninstall[link];
KernelTest`SetDocumentsFolder["C:\\users\\O'Brien;a%put INJ;\\Docs"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
r = tslSubmit[Code -> "%put hello;", SASResults -> {"SASLog"}];
Part[r, 1, 1, 1, 1, 1]
FileNames["tessel.printto.*", "C:\\users\\O'Brien;a%put INJ;\\Docs\\Tessel\\temp"]
Part[KernelTest`SASRecord[], -5]
tslExitSAS[];
Uninstall[link];
