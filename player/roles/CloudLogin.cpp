/*
 * Forwards the default login to CloudSaveService::Login; a subclass may override it.
 */
#include "player/roles/CloudLogin.h"

#include "player/CloudSaveService.h"

namespace Wispmarsh {

void CloudLogin::Login() {
    CloudSaveService::Login();
}

}  // namespace Wispmarsh
