#pragma once

#include <QtGlobal>

// The two ways of ending a TCP connection that QAbstractSocket does not offer, on the
// platform's own socket API (BSD sockets or Winsock). Both take a socketDescriptor().

// Half-closes the connection: sends FIN but keeps reading, so the peer's own close is still
// seen.
void ShutdownSending(qintptr descriptor);

// Sets a zero linger time, so that closing the socket sends RST instead of FIN.
void ResetOnClose(qintptr descriptor);

// Whether the peer has closed its side (or reset the connection) and no data of it is left
// unread. Looks without taking anything; the socket must be non-blocking, as Qt's are.
bool PeerHasClosed(qintptr descriptor);
