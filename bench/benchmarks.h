// The six groups of benchmarks, registered by bench_main in this order.
#pragma once

namespace quorbel_bench {

void registerPanelBenchmarks();
void registerScalePassBenchmarks();
void registerLoadBenchmarks();
void registerMatchBenchmarks();
void registerSettingsBenchmarks();
void registerValidateBenchmarks();

} // namespace quorbel_bench
