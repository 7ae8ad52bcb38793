#include "lib/run.hpp"

namespace orv {

int desktop_main(int, char**) { return 0; }

}  // namespace orv
