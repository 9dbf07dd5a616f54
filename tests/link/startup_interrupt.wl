(* After start-up the program's own message handler takes kernel messages: an interrupt shows an
   Error alert and the program goes on answering. *)
link = Install["tessel"];
LinkInterrupt[link]; KernelTest`WaitForAlert[20];
tslSubmit[]
Uninstall[link];
