#include "whois/whoisprotocol.h"
