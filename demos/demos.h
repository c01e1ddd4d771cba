// The five addressing demonstrations, each run by the menu's dispatch.
#pragma once

void run_direct_demo();
void run_indirect_demo();
void run_indexed_demo();
void run_combination_demo();
void run_relative_indexed_demo();
