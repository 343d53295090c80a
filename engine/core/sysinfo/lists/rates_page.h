// The system-information page of the average rates ("/rates"): the
// contexts of the rate table as links, and for the chosen context (option
// "context") its entries sorted by the "sort" option ('n' name, 'p'
// period, 'r' rate; "r" when none).
#pragma once

#include <string_view>

class GHttpRequest;

void ShowRatesPage(GHttpRequest& request, std::string_view rest);
