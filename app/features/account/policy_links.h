#pragma once
// The addresses of the policy pages the login page and the settings page link to.

#include <QtCore/QString>

// The privacy policy: the back end's base address + "web/privacyPolicy?" + the web-page query.
QString privacyPolicyUrl();
