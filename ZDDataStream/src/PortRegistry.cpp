#include "PortRegistry.h"

namespace zds {
namespace PortRegistry {

void portOpened(const std::u16string &) {}
void portClosed(const std::u16string &) {}

} // namespace PortRegistry
} // namespace zds
