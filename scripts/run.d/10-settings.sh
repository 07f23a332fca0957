# The settings window, as start-up shows it (nothing with --silent).
settings_window=$(wait_for_window "pictorn — Settings")
if [ -n "$settings_window" ]; then
  echo "the settings window is shown (X window $settings_window)"
  sleep 3  # let the page finish drawing
  shoot settings
else
  echo "no settings window is shown (started with --silent, or it did not come up: see pictorn.log)"
fi
