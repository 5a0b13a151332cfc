// The shell's part of start-up: the component and record types its content files name.
#pragma once

namespace Wispmarsh {

void RegisterShellTypes();

}  // namespace Wispmarsh
