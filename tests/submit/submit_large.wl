(* Large and odd programs through the whole system, their answers looked into without printing
   them: a Code of 10 MB (one comment) whose log holds it; a program of 100,000 lines, each line's
   %put output in the log; a log of 50 MB made by nested macros; a Code holding every byte from 1
   to 255, which SAS refuses (SYSCC 8) and whose log is shown cleaned: no backslash, tab or tilde
   is left in it. *)
Needs["Tessel`"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
r = tslSubmit[Code -> "/* " <> StringRepeat["0123456789", 1000000] <> " */ %put after the comment;", SASResults -> {"SASLog"}];
log = Part[r, 1, 1, 1, 1, 1];
{Head[r], Length[Part[r, 1]], StringLength[log], StringCount[log, "0123456789"], StringTake[log, -40]}
r = tslSubmit[Code -> StringRepeat["%put line;\\012", 100000], SASResults -> {"SASLog"}];
log = Part[r, 1, 1, 1, 1, 1];
{Head[r], StringCount[log, "%put line;\r\nline\r\n"], StringTake[log, 30]}
x = StringRepeat["x", 1000];
m1 = "%macro m1;\\012" <> StringRepeat["%put " <> x <> ";\\012", 5] <> "%mend;\\012";
m = "%macro m2; %m1 %m1 %m1 %m1 %m1 %m1 %m1 %m1 %m1 %m1 %mend;\\012%macro m3; %m2 %m2 %m2 %m2 %m2 %m2 %m2 %m2 %m2 %m2 %mend;\\012%macro m4; %m3 %m3 %m3 %m3 %m3 %m3 %m3 %m3 %m3 %m3 %mend;\\012%macro m5; %m4 %m4 %m4 %m4 %m4 %m4 %m4 %m4 %m4 %m4 %mend;\\012";
r = tslSubmit[Code -> m1 <> m <> "%m5;\\012%put done;"];
log = Part[r, 1, 2, 1, 1, 1];
{Head[r], Part[r, 1, 1, 1, 1], StringLength[log], StringCount[log, x <> "\r\n"], StringTake[log, -12]}
r = tslSubmit[Code -> FromCharacterCode[Range[1, 255]]];
log = Part[r, 1, 2, 1, 1, 1];
{Head[r], Length[Part[r, 1]], StringContainsQ[log, "\\"], StringContainsQ[log, "\t"], StringContainsQ[log, "~"]}
tslResetSAS[]
tslSubmit[Code -> "%put still answering;", SASResults -> {"None"}]
tslExitSAS[];
Uninstall[link];
