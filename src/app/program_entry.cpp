// The program's entry point: the greeting on 1 April 2008, the application on every other day.
#include "app/greeting.h"
#include "app/run_application.h"

int programEntry() {
    struct DateStamp today;
    DateStamp(&today);
    if (today.ds_Days == GREETING_DAY)
        showGreeting();
    else
        runApplication();
    return 0;
}
