/*
 * Goes beneath Qt to the system's socket calls, with a Windows and a POSIX version of each helper.
 * They act on a descriptor that stays the caller's, to end sending, prepare a reset or look for
 * the peer's close.
 */
#include "support/socketends.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <cerrno>
#endif

#ifdef Q_OS_WIN

void ShutdownSending(qintptr descriptor) {
    ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND);
}

void ResetOnClose(qintptr descriptor) {
    // Linger on with a timeout of 0 makes the close drop unsent data and send a reset.
    const linger hard = {1, 0};
    ::setsockopt(static_cast<SOCKET>(descriptor), SOL_SOCKET, SO_LINGER,
                 reinterpret_cast<const char *>(&hard), static_cast<int>(sizeof hard));
}

bool PeerHasClosed(qintptr descriptor) {
    char byte = 0;
    const int n = ::recv(static_cast<SOCKET>(descriptor), &byte, 1, MSG_PEEK);
    return n == 0 || (n == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK);
}

#else

void ShutdownSending(qintptr descriptor) {
    ::shutdown(static_cast<int>(descriptor), SHUT_WR);
}

void ResetOnClose(qintptr descriptor) {
    const linger hard = {1, 0};
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

bool PeerHasClosed(qintptr descriptor) {
    char byte = 0;
    // Peeking leaves the byte for the real reader. A result of 0 is the peer's orderly close, but
    // unread data gives 1 and hides a close behind it.
    const ssize_t n = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

#endif
