#pragma once

namespace probe {

// Called as a secret (the broker's password) comes into the process: from then on to the end of
// the run the process is not dumpable. The kernel writes no core file of it, and no other
// process of the same user may read its memory (a debugger that attaches, gcore,
// /proc/<pid>/mem) or its /proc files; root still may. It stays so once the secret is gone:
// copies of it are left in freed memory. A debugger that started the program keeps tracing it.
void GuardSecretMemory();

} // namespace probe
