#include "whois/whoisquery.h"
