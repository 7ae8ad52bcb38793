import { signedIn } from "./base";

export const weather = signedIn.weather.router({
  companyCurrent: signedIn.weather.companyCurrent.handler(({ context }) => ({
    lat: 41.0082,
    lng: 28.9784,
    current: {
      time: new Date(context.store.now()).toISOString(),
      temperature: 21.5,
      windSpeed: 4.2,
      windGust: 6.8,
      humidity: 58,
      visibility: 16,
      cloudCover: 35,
      cloudBase: 1.4,
      precipitationIntensity: 0,
      precipitationProbability: 5,
      weatherCode: 1101,
    },
  })),
});
