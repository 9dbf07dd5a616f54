(* tslImport of 1,000,000 rows of 10 columns through the whole system, as a list and as a Dataset.
   The SAS stand-in's DATA step makes the data set in WORK: 7 plain numeric columns (one with a
   missing value in every 97th row), a date under DATE9. and 2 character columns, each a function
   of the row number i. The transcript shows the counts, the first and the last row of each shape,
   and that the Dataset holds the list's rows under the row numbers 1 to 1,000,000; the list's rows
   are exported to the file the environment variable TESSEL_BIG_OUT names, where
   import_big_check.py compares every value with the formulas below and gives their checksum. *)
Needs["Tessel`"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe];
tslSubmit[Code -> "data big; length name $12 grp $1; format dt date9.; do i = 1 to 1000000; x = i / 2; y = mod(i, 1000); if mod(i, 97) = 0 then v = .; else v = i; z = -i; w = i * 4; m = mod(i, 7); dt = mod(i, 40000); name = cats('row', i); grp = substr('ABCDEFG', m + 1, 1); output; end; run;"];
lst = tslImport[LibDotMember -> "work.big", MMDataset -> False];
{Length[lst], Part[lst, 1, 2], Part[lst, 1, 3], Head[Part[lst, 2]], Length[Part[lst, 2]]}
Scan[Print, Part[lst, 1, -1, 2]]
Part[lst, 2, 1]
Part[lst, 2, 97]
Part[lst, 2, -1]
Export[Environment["TESSEL_BIG_OUT"], Part[lst, 2], "Text"];
ds = tslImport[LibDotMember -> "work.big"];
{Length[ds], SameQ[Part[ds, 1], Part[lst, 1]], Head[Part[ds, 2]], Length[Part[ds, 2]], Head[Part[ds, 2, 1]], Length[Part[ds, 2, 1]]}
Part[ds, 2, 1, 1]
Part[ds, 2, 1, -1]
SameQ[Keys[Part[ds, 2, 1]], Range[1000000]]
SameQ[Values[Values[Part[ds, 2, 1]]], Part[lst, 2]]
tslExitSAS[]
Uninstall[link];
