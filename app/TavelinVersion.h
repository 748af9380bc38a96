#pragma once
// The program's name and version as the About box and the main dialog's title show them.

#define TAVELIN_APP_NAME u"Tavelin"
#define TAVELIN_VERSION u"1.4.4.1"
// The platform suffix that follows the version.
#define TAVELIN_PLATFORM_SUFFIX u" x64"
