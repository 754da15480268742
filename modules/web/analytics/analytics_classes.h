#pragma once
// The analytics classes of the web library: the store manager (301) and the analytics
// manager (310), the events manager (303) and the exception reporter manager (304), and
// their class transfers.

namespace AnalyticsClasses {

void Register();
// Every engine start-up fills the class transfer table anew (its shut-down empties it).
void RegisterTransfers();

}  // namespace AnalyticsClasses
