(* Everyday programs through tslSubmit against the SAS stand-in: a DATA step with DATALINES and
   PROC PRINT (the listing as SAS lays it out, the log with the data set note); PROC SORT then
   PRINT; PROC MEANS with VAR and BY; a macro with a parameter and %if/%then/%else. Then a typo:
   SYSCC 8 and the failed run's column, tslCheckSAS reports it. The link program's reset turns
   syntax checking off, as in an interactive session; with it turned on again by the program (batch
   SAS's default), the typo puts SAS in syntax-check mode: the next DATA step leaves the existing
   data set as it was, until tslResetSAS.
   Each answer is a Column of frames, the listing's and then the log's (as SASResults asks): first
   the Column's frame count, then each frame's text one line per line, and after the lines the
   count of lines, of CR LF and of LF in the text, the same three when every line ends with CR LF.
   The timing lines of a log are not compared (the scenario runner normalises their figures). *)
Needs["Tessel`"]
KernelTest`SetEnvironment["TESSEL_SAS_CLOCK", "2026-03-07T10:04"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
r = tslSubmit[Code -> "data class;\n  input name $ sex $ age height;\n  datalines;\nAlfred M 14 69\nAlice F 13 56.5\nBarbara F 13 65.3\nCarol F 14 62.8\nHenry M 14 63.5\n;\nrun;\nproc print data=class; run;"];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
t = Part[r, 1, 2, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
r = tslSubmit[Code -> "proc sort data=class out=bysex; by sex descending age; run;\nproc print data=bysex noobs; var sex age name; run;"];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
t = Part[r, 1, 2, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
r = tslSubmit[Code -> "proc means data=bysex; var age height; by sex; run;"];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
t = Part[r, 1, 2, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
r = tslSubmit[Code -> "%macro older(limit);\n  %if &limit > 13 %then %put Older than &limit;\n  %else %put Not older than &limit;\n%mend;\n%older(14)\n%older(12)", SASResults -> {"SASLog"}];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
(* the failed run: its output frame says that nothing was printed *)
r = tslSubmit[Code -> "proc prnt data=class; run;"];
{Head[r], Length[Part[r, 1]], Part[r, 1, 1, 1, 1]}
t = Part[r, 1, 2, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
tslCheckSAS[]
tslSubmit[Code -> "data class; set class; age = age + 100; run;", SASResults -> {"None"}]
tslSubmit[Code -> "options syntaxcheck;\nproc prnt data=class; run;", SASResults -> {"None"}]
tslCheckSAS[ShowFullReport -> True]
r = tslSubmit[Code -> "data class; set class; age = age + 100; run;", SASResults -> {"SASLog"}];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
tslResetSAS[]
r = tslSubmit[Code -> "proc print data=class; var name age; run;", SASResults -> {"SASOutput"}];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
r = tslSubmit[Code -> "data class; set class; age = age + 100; run;\nproc print data=class; var name age; run;", SASResults -> {"SASOutput"}];
{Head[r], Length[Part[r, 1]]}
t = Part[r, 1, 1, 1, 1, 1]; lines = StringSplit[t, "\r\n"]; Scan[Print, lines]; {Length[lines], StringCount[t, "\r\n"], StringCount[t, "\n"]}
tslCheckSAS[]
tslExitSAS[];
Uninstall[link];
