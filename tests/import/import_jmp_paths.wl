(* JMP tables in folders whose names hold a quote, a semicolon, an & and a macro statement: each
   table is written there by a submitted PROC EXPORT (the user's own program, its path in single
   quotes with the quote doubled) and imported back by its path, through PROC IMPORT, into
   WORK.t. SetDocumentsFolder makes the folders (each with its parents); the last one is the
   Documents folder. *)
Needs["Tessel`"]
KernelTest`SetDocumentsFolder["C:\\tsljmp\\O'Brien"]
KernelTest`SetDocumentsFolder["C:\\tsljmp\\semi;colon"]
KernelTest`SetDocumentsFolder["C:\\tsljmp\\amp&D"]
KernelTest`SetDocumentsFolder["C:\\tsljmp\\pct%put INJ;"]
KernelTest`SetDocumentsFolder["C:\\tsldocs"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data a; x = 1; y = 'b'; output; x = 2; y = 'c'; output; run; proc export data=a dbms=jmp outfile='C:\\tsljmp\\O''Brien\\t.jmp'; run; proc export data=a dbms=jmp outfile='C:\\tsljmp\\semi;colon\\t.jmp'; run; proc export data=a dbms=jmp outfile='C:\\tsljmp\\amp&D\\t.jmp'; run; proc export data=a dbms=jmp outfile='C:\\tsljmp\\pct%put INJ;\\t.jmp'; run;", SASResults -> {"None"}]
{FileNames["t.jmp", "C:\\tsljmp\\O'Brien"], FileNames["t.jmp", "C:\\tsljmp\\semi;colon"], FileNames["t.jmp", "C:\\tsljmp\\amp&D"], FileNames["t.jmp", "C:\\tsljmp\\pct%put INJ;"]}
KernelTest`SASRecord[];
tslImport[Path -> "C:\\tsljmp\\O'Brien\\t.jmp", MMDataset -> False]
tslImport[Path -> "C:\\tsljmp\\semi;colon\\t.jmp", MMDataset -> False]
tslImport[Path -> "C:\\tsljmp\\amp&D\\t.jmp", MMDataset -> False]
tslImport[Path -> "C:\\tsljmp\\pct%put INJ;\\t.jmp", MMDataset -> False]
KernelTest`SASRecord[]
tslExitSAS[];
Uninstall[link];
