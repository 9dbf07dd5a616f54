(* After start-up the program's own message handler takes kernel messages: an interrupt shows an
   Error alert and the program goes on answering. The first call's answer marks the end of the
   start-up (the program answers calls only once its start-up hook has run), so the interrupt
   cannot overtake the hook however fast the kernel reads the installation. *)
link = Install["tessel"];
tslDataSetExistsQ[]
LinkInterrupt[link]; KernelTest`WaitForAlert[20];
tslSubmit[]
Uninstall[link];
