(* tests/kernel/package.wl -- Tessel.wl as the kernel reads it: the loaded marker, and
   TSLReduceXDataset on every shape of data an export is given, down to {metadata, observations}. *)
Tessel`checkIfTesselWLIsLoaded[]
Needs["Tessel`"]
Tessel`checkIfTesselWLIsLoaded[]
(* A second Needs does not read the file again; Get does. *)
Needs["Tessel`"]
Get[FileNameJoin[{KernelTest`InstallDirectory, "Tessel.wl"}]]
m = {"LibDotMember" -> "work.a", "Variables" -> {{"Name" -> "x", "Type" -> "Numeric"}, {"Name" -> "s", "Type" -> "Character", "Width" -> 1}}};
(* A plain list of rows, a Dataset of Associations, a numbered Dataset, a Dataset of lists, an
   Association of rows, a Dataset with MaxItems: each gives the same observations. *)
Tessel`TSLReduceXDataset[{m, {{1., "a"}, {2., "b"}}}]
Tessel`TSLReduceXDataset[{m, Dataset[{<|"x" -> 1., "s" -> "a"|>, <|"x" -> 2., "s" -> "b"|>}]}]
Tessel`TSLReduceXDataset[{m, Dataset[<|1 -> <|"x" -> 1., "s" -> "a"|>, 2 -> <|"x" -> 2., "s" -> "b"|>|>]}]
Tessel`TSLReduceXDataset[{m, Dataset[{{1., "a"}, {2., "b"}}]}]
Tessel`TSLReduceXDataset[{m, <|1 -> {1., "a"}, 2 -> {2., "b"}|>}]
Tessel`TSLReduceXDataset[{m, Dataset[{<|"x" -> 1., "s" -> "a"|>, <|"x" -> 2., "s" -> "b"|>}, MaxItems -> 1]}]
Tessel`TSLReduceXDataset[{m, {}}]
(* Metadata: keys in any case and as symbols come out as strings; what the export does not take
   (FormatWidth, a key of nobody's) is left out; a Type symbol becomes its name. *)
Tessel`TSLReduceXDataset[{{NOBS -> 1, libdotmember -> "work.b", "Colour" -> "red", Variables -> {{Name -> "t", TYPE -> Character, "width" -> 8, "FormatWidth" -> 8, "Colour" -> 1}}}, {{"x"}}}]
(* An import's answer as it stands: its table information and its numbered Dataset, with a date,
   a formatted value, missing values and a character column. *)
info = {"Path" -> "C:\\\\data\\\\a.sas7bdat", "Nobs" -> 2, "Nvars" -> 4, "Label" -> "", "Protected" -> True, "Variables" -> {{"Name" -> "d", "Type" -> Numeric, "FormatWidth" -> 9, "Fmt" -> "DATE9.", "InFmt" -> "DATE9."}, {"Name" -> "v", "Type" -> Numeric, "FormatWidth" -> 8, "Label" -> "Value", "Fmt" -> "DOLLAR8.2"}, {"Name" -> "c", "Type" -> Character, "Width" -> 3}, {"Name" -> "m", "Type" -> Numeric}}};
data = Dataset[<|1 -> <|"d" -> DateObject[1893369600.], "v" -> Interpretation["$1.50", 1.5], "c" -> "abc", "m" -> Missing[]|>, 2 -> <|"d" -> Interpretation["02JAN1960", DateObject[1893456000.]], "v" -> Interpretation[Symbol[FromCharacterCode[8226]], Missing[]], "c" -> "", "m" -> 3.|>|>];
Tessel`TSLReduceXDataset[{info, data}]
(* The same import as a list: the rows come through unchanged. *)
Tessel`TSLReduceXDataset[{{"LibDotMember" -> "WORK.A", "Nobs" -> 1, "Nvars" -> 2, "Variables" -> {{"Name" -> "x", "Type" -> Numeric}, {"Name" -> "c", "Type" -> Character, "Width" -> 1}}}, {{DateObject[0.], "z"}}}]
(* What is not a pair {m, data} is given back as it is, without a message. *)
Tessel`TSLReduceXDataset[{1, 2, 3}]
Tessel`TSLReduceXDataset["x"]
(* A million rows of a Dataset of Associations, every row with a missing value as an import
   gives it: the observations' count and the first and last rows. *)
big = Dataset[Map[<|"i" -> #, "x" -> 0.5, "s" -> "a", "d" -> DateObject[3786825600.], "m" -> Interpretation[Symbol[FromCharacterCode[8226]], Missing[]]|> &, Range[1000000]]];
r = Tessel`TSLReduceXDataset[{{"LibDotMember" -> "work.big"}, big}];
Length[Part[r, 2]]
Part[r, 2, 1]
Part[r, 2, -1]
