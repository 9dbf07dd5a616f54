(* demo/demo.wl -- a short guided session: install Tessel, look at what it installed, call it. *)
Print["Installing Tessel: the kernel starts tessel.exe and receives its definitions."]
link = Install["tessel"]
Print["The options of tslSubmit, as the program defined them:"]
Options[tslSubmit]
tslSubmit::usage
Print["A call of a function this version does not provide yet is answered $Failed, with the reason:"]
tslSubmit[Code -> "proc print data=sashelp.class; run;"]
Print["Uninstalling: the kernel closes the link and the program exits."]
Uninstall[link]
