#include "support/socketends.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#ifdef Q_OS_WIN

void ShutdownSending(qintptr descriptor) {
    ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND);
}

void ResetOnClose(qintptr descriptor) {
    const linger hard = {1, 0};
    ::setsockopt(static_cast<SOCKET>(descriptor), SOL_SOCKET, SO_LINGER,
                 reinterpret_cast<const char *>(&hard), static_cast<int>(sizeof hard));
}

#else

void ShutdownSending(qintptr descriptor) {
    ::shutdown(static_cast<int>(descriptor), SHUT_WR);
}

void ResetOnClose(qintptr descriptor) {
    const linger hard = {1, 0};
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

#endif
