#include "ui/shared/settings.h"

#include "core/store/paths.h"

namespace vantorel {

QSettings window_settings()
{
    return QSettings(_user_data_dir() + "/settings.ini", QSettings::IniFormat);
}

}  // namespace vantorel
