(* Call packets no kernel pattern sends: each is answered, $Failed where it is malformed, and the
   next call still works. An argument list that ends after its last rule is read to its end and no
   further. *)
link = Install["tessel"];
LinkWrite[link, CallPacket[3, {1}]]
LinkRead[link]
LinkWrite[link, CallPacket[5, {x}]]
LinkRead[link]
LinkWrite[link, CallPacket[7, {1, 2}]]
LinkRead[link]
LinkWrite[link, CallPacket[12, {}]]
LinkRead[link]
LinkWrite[link, CallPacket[-1, {}]]
LinkRead[link]
LinkWrite[link, CallPacket["x", {}]]
LinkRead[link]
LinkWrite[link, CallPacket[0, "notalist"]]
LinkRead[link]
LinkWrite[link, CallPacket[9, {ShowSplash -> True}]]
LinkRead[link]
LinkWrite[link, CallPacket[9, {DbgPreserveTemp -> False, ShowSplash -> True}]]
LinkRead[link]
tslSubmit[]
Uninstall[link]
