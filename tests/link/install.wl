(* Installation: what the kernel knows afterwards, calls answered, the exit code. *)
link = Install["tessel"]
Options[tslSubmit]
Options[tslReportLastRun]
Options[tslCheckSAS]
tslSubmit::usage
tslExport::usage
tslImport::fileDNE
Message[tslSubmit::SASSystemBatchStatusFull, "one", "two", "three", "four", "five", "six"]
tslSubmit[]
tslImport[Path -> "x"]
tslDataSetExistsQ[]
tslReportLastRun[]
tslImport[1]
Uninstall[link]
