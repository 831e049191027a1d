/*
 * Clears the dumpable flag, which the kernel keeps for the whole process.
 */
#include "assembly/SecretMemory.h"

#include <sys/prctl.h>

namespace probe {

void GuardSecretMemory() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace probe
