#pragma once

// The services floor: rules shared by the desktop program and vestrola-cli, between db/kkt and the two faces.
namespace services {

// Library version of the services floor; bumped when a call changes its meaning.
int servicesLevel();

}  // namespace services
