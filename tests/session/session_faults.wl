(* The task channel under the SAS stand-in's fault knobs. Each case sets its knob before Install,
   since sas.exe inherits it from the link program. *)
Needs["Tessel`"]
(* A sas.exe that ends within the first second: the process message, the start's message, $Failed. *)
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_AT_START", "1"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslResetSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_AT_START", None]
(* A return code of 5, and a status text of 300 bytes of which 255 are kept. *)
KernelTest`SetEnvironment["TESSEL_SAS_ANSWER", "108:5:0:"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslResetSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_ANSWER", "109:1001:0:" <> StringRepeat["x", 300]]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslCheckSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_ANSWER", None]
(* SAS ends while it holds the task mutex: the channel is broken, and every later task answers at
   once until the session is ended and started anew (the program keeps the knob it inherited, so
   the new session's task breaks the same way). *)
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_DURING", "108:hold"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslResetSAS[]
tslResetSAS[]
KernelTest`SASProcesses[]
tslExitSAS[]
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_DURING", None]
tslStartSAS[Path -> KernelTest`SASExe]
tslResetSAS[]
Uninstall[link];
(* SAS ends after taking the task up without holding the mutex: the wait ends, the session is
   marked not running and a new one can start. *)
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_DURING", "108:release"]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslResetSAS[]
tslResetSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_EXIT_DURING", None]
(* A task the SAS side never takes up: after about 4 s the progress window shows, and its Cancel
   ends the task. *)
KernelTest`SetEnvironment["TESSEL_SAS_NEVER_TAKE", "108"]
KernelTest`DialogAnswers[{"100 cancel-after=2"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslResetSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_NEVER_TAKE", None]
KernelTest`SASProcesses[]
(* Terminate never taken up: tslExitSAS's wait is cancelled in the progress window, the task
   writes no answer of its own, and tslExitSAS answers that it forced SAS to end, which it has. *)
KernelTest`SetEnvironment["TESSEL_SAS_NEVER_TAKE", "50"]
KernelTest`DialogAnswers[{"100 cancel-after=2"}]
link = Install["tessel"]
tslStartSAS[Path -> KernelTest`SASExe]
tslExitSAS[]
KernelTest`SASProcesses[]
tslExitSAS[]
Uninstall[link];
KernelTest`SetEnvironment["TESSEL_SAS_NEVER_TAKE", None]
