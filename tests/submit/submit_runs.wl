(* Everyday programs through tslSubmit against the SAS stand-in, each answer compared whole: a DATA
   step with DATALINES and PROC PRINT (the listing as SAS lays it out, the log with the data set
   note); PROC SORT then PRINT; PROC MEANS with VAR and BY; a macro with a parameter and
   %if/%then/%else. Then a typo: SYSCC 8 and the failed run's column, tslCheckSAS reports it. The
   link program's reset turns syntax checking off, as in an interactive session; with it turned on
   again by the program (batch SAS's default), the typo puts SAS in syntax-check mode: the next DATA
   step leaves the existing data set as it was, until tslResetSAS. *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data class;\n  input name $ sex $ age height;\n  datalines;\nAlfred M 14 69\nAlice F 13 56.5\nBarbara F 13 65.3\nCarol F 14 62.8\nHenry M 14 63.5\n;\nrun;\nproc print data=class; run;"]
tslSubmit[Code -> "proc sort data=class out=bysex; by sex descending age; run;\nproc print data=bysex noobs; var sex age name; run;"]
tslSubmit[Code -> "proc means data=bysex; var age height; by sex; run;"]
tslSubmit[Code -> "%macro older(limit);\n  %if &limit > 13 %then %put Older than &limit;\n  %else %put Not older than &limit;\n%mend;\n%older(14)\n%older(12)", SASResults -> {"SASLog"}]
tslSubmit[Code -> "proc prnt data=class; run;"]
tslCheckSAS[]
tslSubmit[Code -> "data class; set class; age = age + 100; run;", SASResults -> {"None"}]
tslSubmit[Code -> "options syntaxcheck;\nproc prnt data=class; run;", SASResults -> {"None"}]
tslCheckSAS[ShowFullReport -> True]
tslSubmit[Code -> "data class; set class; age = age + 100; run;", SASResults -> {"SASLog"}]
tslResetSAS[]
tslSubmit[Code -> "proc print data=class; var name age; run;", SASResults -> {"SASOutput"}]
tslSubmit[Code -> "data class; set class; age = age + 100; run;\nproc print data=class; var name age; run;", SASResults -> {"SASOutput"}]
tslCheckSAS[]
tslExitSAS[];
Uninstall[link];
